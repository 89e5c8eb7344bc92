/*
 * Defines the one global set of links that the main window fills in.
 */
#include "tax_exchange/fm_token_links.h"

FmTokenLinks fm_token_links;
