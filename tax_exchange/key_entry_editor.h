#pragma once
// The pop-up editor of a private-key cell: a masked field into which a PEM key is pasted, and
// a button that reads the key from a .pem file. The stored key is never put into it; what is
// entered goes to `store` (Enter, or a file read) and the field is emptied.
#include <QFrame>
#include <functional>

class QLineEdit;
class QToolButton;

class KeyEntryEditor final : public QFrame {
    Q_OBJECT
public:
    using Store = std::function<void(const QString& pem)>;
    KeyEntryEditor(Store store, QWidget* parent);
    ~KeyEntryEditor() override;

    // Hands the pasted text, if any, to `store` and empties the field.
    void submit();

signals:
    // A key was handed over: the editor can close.
    void done();

private:
    void chooseFile();

    Store store_;
    QLineEdit* e_key;
    QToolButton* b_key_file;
};
