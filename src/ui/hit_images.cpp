#include "ui/hit_images.h"

#include <QImage>
#include <QPixmap>

#include "ui/hit_list_model.h"
#include "ui/resources.h"

namespace {

// The strip as pictures on a transparent background: pure green is the
// transparency colour, and nothing else is. A null image when the strip is
// missing or not as wide as its pictures.
QImage LoadStrip(const QString& path, int size, int count)
{
    QImage strip(path);
    if (strip.isNull() || strip.width() < size * count || strip.height() < size)
        return {};
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == 0x0000FF00)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return strip;
}

} // namespace

QList<QIcon> LoadImageStrip(const QString& path, int size, int count, const QString& path2x)
{
    QImage strip = LoadStrip(path, size, count);
    if (strip.isNull())
        return {};
    QImage strip2x = path2x.isEmpty() ? QImage() : LoadStrip(path2x, size * 2, count);
    QList<QIcon> images;
    for (int i = 0; i < count; ++i) {
        QIcon icon(QPixmap::fromImage(strip.copy(i * size, 0, size, size)));
        if (!strip2x.isNull()) {
            QPixmap sharp = QPixmap::fromImage(strip2x.copy(i * size * 2, 0, size * 2, size * 2));
            sharp.setDevicePixelRatio(2);
            icon.addPixmap(sharp);
        }
        images.append(icon);
    }
    return images;
}

QList<QIcon> LargeHitImages()
{
    InitUiResources();
    return LoadImageStrip(":/res/hits_large.png", 32, CHitListModel::kImageCount, ":/res/hits_large@2x.png");
}

QList<QIcon> SmallHitImages()
{
    InitUiResources();
    return LoadImageStrip(":/res/hits_small.png", 16, CHitListModel::kImageCount, ":/res/hits_small@2x.png");
}
