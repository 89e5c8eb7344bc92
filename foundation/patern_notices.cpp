// Tpatern: the failure exit, notices, questions and the close guard.
#include "foundation/upatern.h"

#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/guard.h"
#include "foundation/patern_texts.h"

using namespace Qt::StringLiterals;
using namespace patern_texts;

Tpatern* patern = nullptr;

Tpatern::Tpatern(QObject* parent) : QObject(parent), ui_(std::make_unique<QtUiProvider>())
{
    setObjectName(u"patern"_s);
    patern = this;
    setGuardErrorSink([this](const QString& msg) { ui_->showError(msg); });
}

Tpatern::~Tpatern()
{
    setGuardErrorSink(nullptr);
    if (patern == this)
        patern = nullptr;
}

void Tpatern::setUi(std::unique_ptr<UiProvider> ui)
{
    ui_ = std::move(ui);
}

void Tpatern::loadSettings()
{
    QString error;
    settings = InstallSettings::load(InstallSettings::defaultFile(), &error);
    if (!error.isEmpty())
        traybaloon(error, kAttention);
}

void Tpatern::abortSilently()
{
    throw SilentAbort();
}

void Tpatern::raiser(const QString& msg)
{
    if (text::isBlank(msg))
        return;
    LAST_EROR = msg;
    traybaloon(msg, kAttention);
    bool ok = false;
    if (text::toSwitch(regread(reg_addr, u"err_dialog"_s), &ok) && ok)
        show_err_dialog();
    // The message goes with the abort: the notice above processed events, and a command run
    // there may have put its own failure into LAST_EROR since.
    throw SilentAbort(msg);
}

void Tpatern::showeror(const QString& e)
{
    if (!e.isEmpty())
        LAST_EROR = e;
    raiser(LAST_EROR);
}

void Tpatern::traybaloon(const QString& msg, const QString& header, bool new_window)
{
    if (text::isBlank(msg))
        return;
    sys_waiter(true);
    ui_->notify(header, msg, new_window);
}

bool Tpatern::chmsg(const QString& msg)
{
    return ui_->ask(msg);
}

void Tpatern::checkermsg(const QString& msg)
{
    if (!chmsg(msg))
        throw SilentAbort();
}

void Tpatern::checkfield_val(const Field& af)
{
    if (af.asString().isEmpty())
        raiser(kFieldEmptyBefore + af.displayName() + kFieldEmptyAfter);
}

void Tpatern::checkreadonly(const Dataset& adata)
{
    if (adata.readOnly())
        raiser(kReadOnly);
}

void Tpatern::formcl(Dataset& adataset)
{
    if (!adataset.editing())
        return;
    if (chmsg(kUnsavedAsk))
        datasetpost(adataset);
    else
        adataset.cancel();
    // The close is cancelled: the window stays open with the row saved or reverted.
    throw SilentAbort();
}

bool Tpatern::is_debuger() const
{
    return !settings.devModeCode.isEmpty() && pass == settings.devModeCode;
}
