#pragma once
// The keys of the common look of editors: a clear key that empties the editor's value and a
// click key that presses the editor's button (an ellipsis button, a drop-down list). The keys
// travel on the editor as the dynamic properties "ClearKey" and "ClickKey" (QKeySequence), so
// a grid's cell editors and a styled window's editors answer them the same way.
#include <QKeySequence>

class QKeyEvent;
class QWidget;

namespace editor_keys {

// Gives the editor its keys and watches it for them (the inner line edit of a composite
// cell editor is watched in its place). An empty sequence leaves that key off.
void install(QWidget* editor, const QKeySequence& clear, const QKeySequence& click);

// Acts on the key when it is the editor's clear or click key; true when it did.
bool handle(QWidget* editor, const QKeyEvent* event);

// Empties the editor as a user would (the editor's own change signals fire); false when the
// editor is read-only or of no kind that can be emptied.
bool clearEditor(QWidget* editor);
// Presses the editor's button or opens its list; false when it has none.
bool clickEditor(QWidget* editor);

} // namespace editor_keys
