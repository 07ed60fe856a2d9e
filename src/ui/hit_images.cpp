#include "ui/hit_images.h"

#include <QImage>
#include <QPixmap>

#include "ui/hit_list_model.h"
#include "ui/resources.h"

QList<QIcon> LoadImageStrip(const QString& path, int size, int count)
{
    QImage strip(path);
    if (strip.isNull() || strip.width() < size * count || strip.height() < size)
        return {};
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    // Pure green is the transparency colour, and nothing else is.
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == 0x0000FF00)
                line[x] = qRgba(0, 0, 0, 0);
    }
    QList<QIcon> images;
    for (int i = 0; i < count; ++i)
        images.append(QIcon(QPixmap::fromImage(strip.copy(i * size, 0, size, size))));
    return images;
}

QList<QIcon> LargeHitImages()
{
    InitUiResources();
    return LoadImageStrip(":/res/hits_large.png", 32, CHitListModel::kImageCount);
}

QList<QIcon> SmallHitImages()
{
    InitUiResources();
    return LoadImageStrip(":/res/hits_small.png", 16, CHitListModel::kImageCount);
}
