// Opens the reference lists window on its goods-and-services page and searches for `aparam`.
#pragma once

#include <QString>

void open_ref_goods_search(const QString& aparam);
