#pragma once

#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

// An icon from pictures drawn at fixed sizes, each decoded only when first drawn. QIcon::addFile
// decodes every file at once, which made loading the window's pictures most of its start-up.
QIcon PictureIcon(const QList<QPair<QString, QSize>> &pictures);
