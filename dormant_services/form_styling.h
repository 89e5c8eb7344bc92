#pragma once
// The control rules of the form styling: the settings each kind of control receives for the
// common right-to-left look (a table keyed by the classic component kinds), how a widget takes
// them (direction, alignment, a style sheet for the focus and disabled colours, formats) and the
// one event filter that gives a styled window its keys and focus behaviour.
#include "dormant_services/styling_values.h"

#include <QObject>

class QWidget;
class Tpatern;

namespace form_styling {

// What a date picker is: its kind ("dtkDate", "dtkTime" or "dtkDateTime") and whether the
// language row asks for Solar Hijri dates.
struct PickerContext {
    QString kind = QStringLiteral("dtkDate");
    bool dateshamsi = false;
};

// The control rule of a component kind; false when no control rule names it.
bool controlSettings(const QString& kind, const StylingValues& v, const PickerContext& picker, StyleSettings* out);

// Gives the widget the settings it can take; every setting is also kept on the widget as a
// dynamic property of its name, where the filter and later readers find it.
void apply(QWidget* w, const StyleSettings& s, QObject* filter);

// The one event filter of a styled window: the clear and click keys, the currency keys, the
// date pickers' focus handlers, lists that open when their editor gets the focus, Enter as Tab
// in tree lists, and controls that keep their distance to the right edge of their parent.
class StyleFilter final : public QObject {
    Q_OBJECT
public:
    StyleFilter(Tpatern* services, QObject* parent);
    // The window's filter, made on first use.
    static StyleFilter* of(Tpatern* services, QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The focus handler that the widget's setting `event` ("OnEnter", "OnExit") names.
    void runHandler(QWidget* w, const char* event);

    Tpatern* patern_;
};

} // namespace form_styling
