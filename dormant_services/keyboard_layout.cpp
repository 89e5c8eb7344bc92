#include "dormant_services/keyboard_layout.h"

#include "dormant_services/window_system.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace Qt::StringLiterals;

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The rules, model, layouts, variants and options the keyboard was set up with: the root
// window's _XKB_RULES_NAMES, five texts each ending in a zero byte.
QStringList rulesNames(Display* d)
{
    int format = 0;
    const QByteArray bytes = x11Property(d, DefaultRootWindow(d), "_XKB_RULES_NAMES", XA_STRING, &format);
    QStringList parts;
    if (format == 8)
        for (const QByteArray& part : bytes.split('\0'))
            parts << QString::fromLatin1(part);
    return parts;
}

// The layout name -> language code table of one rules registry.
QHash<QString, QString> readRegistry(const QString& rules)
{
    QHash<QString, QString> table;
    QFile f(u"/usr/share/X11/xkb/rules/"_s + rules + u".xml"_s);
    if (!f.open(QIODevice::ReadOnly))
        return table;
    QXmlStreamReader xml(&f);
    // Only a layout's own configItem counts; its variants may name languages of their own.
    int depthInLayout = 0;
    bool inVariants = false;
    QString name;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"layout"_s) {
                depthInLayout = 1;
                name.clear();
            } else if (depthInLayout > 0 && xml.name() == u"variantList"_s) {
                inVariants = true;
            } else if (depthInLayout > 0 && !inVariants && xml.name() == u"name"_s && name.isEmpty()) {
                name = xml.readElementText().trimmed();
            } else if (depthInLayout > 0 && !inVariants && xml.name() == u"iso639Id"_s && !name.isEmpty() &&
                       !table.contains(name)) {
                table.insert(name, xml.readElementText().trimmed());
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"variantList"_s)
                inVariants = false;
            else if (xml.name() == u"layout"_s)
                depthInLayout = 0;
        }
    }
    return table;
}

// The language code of a layout by the registry of the rules; read once per rules.
QString languageOf(const QString& layout, const QString& rules)
{
    static QMutex mutex;
    static QHash<QString, QHash<QString, QString>> registries;
    QMutexLocker lock(&mutex);
    auto it = registries.find(rules);
    if (it == registries.end())
        it = registries.insert(rules, readRegistry(rules));
    return it->value(layout);
}

} // namespace

namespace keyboard_layout {

QString activeLanguage(const QByteArray& displayName)
{
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData()));
    if (!d)
        return {};
    const QStringList names = rulesNames(d.get());
    const QStringList layouts = names.value(2).split(u',', Qt::SkipEmptyParts);
    if (layouts.isEmpty())
        return {};
    XkbStateRec state{};
    if (XkbGetState(d.get(), XkbUseCoreKbd, &state) != Success)
        return {};
    const QString layout = layouts.value(int(state.group), layouts.first()).trimmed();
    // A rules name is one file name of the registry folder, nothing more.
    QString rules = names.value(0);
    if (rules.isEmpty() || rules.contains(u'/') || rules.startsWith(u'.'))
        rules = u"evdev"_s;
    QString code = languageOf(layout, rules);
    if (code.isEmpty() && rules != u"evdev"_s)
        code = languageOf(layout, u"evdev"_s);
    return code;
}

} // namespace keyboard_layout
