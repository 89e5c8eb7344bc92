// The report services' windows: the preview and the designer, both modal.
#include "dormant_services/report/report_designer.h"
#include "dormant_services/report/report_preview.h"
#include "dormant_services/report/report_services.h"
#include "foundation/upatern.h"

void ReportServices::preview(Report& r, QWidget* parent)
{
    ReportPreview w(*qobject_cast<Tpatern*>(this->parent()), *this, r, parent);
    w.exec();
}

void ReportServices::design(Report& r, QWidget* parent)
{
    ReportDesigner w(*qobject_cast<Tpatern*>(this->parent()), *this, r, parent);
    w.exec();
}
