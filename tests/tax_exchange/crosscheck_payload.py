#!/usr/bin/env python3
"""Opens an encrypted invoice packet with Python's cryptography module, apart from OpenSSL's
C interface that the program uses: unwraps the key (RSA-OAEP, SHA-256), decrypts the data
(AES-256-GCM, 16-byte nonce), undoes the XOR and checks the RS256 signature.

Reads one JSON object on standard input:
  private_key   PEM of the authority's private key
  public_key    PEM of the signer's public key
  symmetricKey  Base64 of the wrapped key
  iv            nonce in hexadecimal
  data          Base64 of ciphertext and tag
  signed_text   the signed text, signature its RS256 signature in Base64
Writes one JSON object: key, xor (Base64), reencrypted (Base64), document, signature_valid.
"""
import base64
import json
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def main():
    req = json.load(sys.stdin)
    private_key = serialization.load_pem_private_key(req["private_key"].encode(), password=None)
    key_hex = private_key.decrypt(
        base64.b64decode(req["symmetricKey"]),
        padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA256()), algorithm=hashes.SHA256(), label=None),
    ).decode("ascii")
    key = bytes.fromhex(key_hex)
    nonce = bytes.fromhex(req["iv"])
    xored = AESGCM(key).decrypt(nonce, base64.b64decode(req["data"]), None)
    reencrypted = AESGCM(key).encrypt(nonce, xored, None)

    # The XOR result has the longer length; a document longer than the key gives the document.
    document = bytes(b ^ key[i % len(key)] for i, b in enumerate(xored)) if len(xored) > len(key) else None

    public_key = serialization.load_pem_public_key(req["public_key"].encode())
    try:
        public_key.verify(base64.b64decode(req["signature"]), req["signed_text"].encode("utf-8"),
                          padding.PKCS1v15(), hashes.SHA256())
        valid = True
    except InvalidSignature:
        valid = False

    json.dump({
        "key": key.decode("ascii"),
        "xor": base64.b64encode(xored).decode("ascii"),
        "reencrypted": base64.b64encode(reencrypted).decode("ascii"),
        "document": document.decode("utf-8") if document is not None else None,
        "signature_valid": valid,
    }, sys.stdout)


if __name__ == "__main__":
    main()
