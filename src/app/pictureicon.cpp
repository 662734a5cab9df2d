/*
 * Implements a QIcon engine over files with declared sizes. For each request, best() picks a
 * picture, and its file is loaded the first time it is needed and cached in the picture's own
 * slot. The picture is shrunk when larger than asked and never enlarged. The style derives the
 * Disabled and Selected looks. clone() copies whatever pixmaps are already loaded.
 */
#include "app/pictureicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <vector>

namespace {

class PictureIconEngine final : public QIconEngine
{
public:
    explicit PictureIconEngine(const QList<QPair<QString, QSize>> &pictures)
    {
        for (const auto &picture : pictures)
            m_pictures.push_back({picture.first, picture.second, QPixmap()});
    }

    QIconEngine *clone() const override { return new PictureIconEngine(*this); }
    QString key() const override { return QStringLiteral("QuorvinPicture"); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const Picture &picture : m_pictures)
            sizes.append(picture.size);
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const Picture *picture = best(size);
        // The declared size scaled to fit the request, but never above the declared size: a 32x32
        // picture asked at 16x16 gives 16x16, and asked at 64x64 gives 32x32.
        return picture ? picture->size.scaled(size, Qt::KeepAspectRatio).boundedTo(picture->size) : QSize();
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The device's pixel ratio picks a denser picture on high-density screens; a painter with
        // no device uses 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // Chosen in device pixels: 16x16 at ratio 2 looks for a picture of at least 32x32.
        Picture *picture = best(size * scale);
        if (!picture)
            return QPixmap();
        // A failed load leaves the pixmap null, so the file is tried again on the next request.
        if (picture->pixmap.isNull())
            picture->pixmap.load(picture->file);
        QPixmap pixmap = picture->pixmap;
        const QSize wanted = size * scale;
        // Only ever shrinks; a picture smaller than wanted keeps its own size.
        if (!pixmap.isNull() && pixmap.size() != wanted &&
            (pixmap.width() > wanted.width() || pixmap.height() > wanted.height()))
            pixmap = pixmap.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        // The ratio makes the pixmap draw at the logical size that was asked.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

private:
    struct Picture
    {
        QString file;
        QSize size;
        QPixmap pixmap;
    };

    // The smallest picture at least as large as asked, else the largest.
    Picture *best(const QSize &size)
    {
        // For pictures of 16, 32 and 48 pixels, a request for 24 gives 32 and a request for 64
        // gives 48. Ties keep the earlier entry, since only a strictly smaller or larger width
        // replaces it.
        Picture *found = nullptr;
        for (Picture &picture : m_pictures) {
            const bool fits = picture.size.width() >= size.width() && picture.size.height() >= size.height();
            if (!found)
                found = &picture;
            const bool foundFits = found->size.width() >= size.width() && found->size.height() >= size.height();
            if ((fits && (!foundFits || picture.size.width() < found->size.width())) ||
                (!fits && !foundFits && picture.size.width() > found->size.width()))
                found = &picture;
        }
        return found;
    }

    std::vector<Picture> m_pictures;
};

} // namespace

QIcon PictureIcon(const QList<QPair<QString, QSize>> &pictures)
{
    return QIcon(new PictureIconEngine(pictures));
}
