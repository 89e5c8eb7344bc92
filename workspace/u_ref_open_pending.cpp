// Stands for the reference lists window until it is built: a top-level window with the
// search field the line-items window fills.
#include "workspace/u_ref_open.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

void open_ref_goods_search(const QString& aparam)
{
    auto* w = new QWidget;
    w->setObjectName(u"Tfm_ref"_s);
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(w);
    auto* e_ser = new QLineEdit(w);
    e_ser->setObjectName(u"e_ser"_s);
    e_ser->setText(aparam);
    lay->addWidget(e_ser);
    w->show();
}
