#include "base/svgicon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QVector>
#include <memory>

namespace {

using Drawn = std::shared_ptr<const QVector<const DrawnSvg*>>;

QHash<QString, Drawn>& drawnSvgs()
{
    static QHash<QString, Drawn> drawn;
    return drawn;
}

Drawn drawnOf(const QString& fileName)
{
    return drawnSvgs().value(fileName);
}

// The picture drawn at build time at exactly this size, or a null one.
QPixmap drawnPicture(const Drawn& drawn, const QSize& size)
{
    if (drawn)
        for (const DrawnSvg* d : *drawn)
            if (d->size == size)
                return QPixmap::fromImage(QImage(d->argb, size.width(), size.height(), size.width() * 4,
                                                 QImage::Format_ARGB32_Premultiplied));
    return QPixmap();
}

QPixmap render(QSvgRenderer& renderer, const QSize& size)
{
    return QPixmap::fromImage(drawSvg(renderer, size));
}

class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString& fileName)
        : file(std::make_shared<File>(File{fileName, drawnOf(fileName), {}, false}))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSize size = rect.size();
        if (painter->device())
            size *= painter->device()->devicePixelRatioF();
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QSize actual;
        if (file->drawn)
            actual = file->drawn->first()->fileSize;
        else if (renderer())
            actual = renderer()->defaultSize();
        else
            return QSize();
        if (!actual.isNull())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual.isEmpty() ? QSize() : actual;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        if (actual.isEmpty())
            return QPixmap();
        const QString key = QStringLiteral("veltra_svg_%1_%2_%3_%4")
                                .arg(file->name)
                                .arg(actual.width())
                                .arg(actual.height())
                                .arg(int(mode));
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        pm = drawnPicture(file->drawn, actual);
        if (pm.isNull()) {
            if (!renderer())
                return QPixmap(); // drawn at other sizes only, and the file is no SVG
            pm = render(*renderer(), actual);
        }
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option(0);
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &option);
            if (!generated.isNull())
                pm = generated;
        }
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QIconEngine* clone() const override { return new SvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("svg"); }

    void virtual_hook(int id, void* data) override
    {
        if (id == QIconEngine::IsNullHook) {
            *static_cast<bool*>(data) = !file->drawn && !renderer();
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    struct File
    {
        QString name;
        Drawn drawn; // null when none was drawn for the file
        std::unique_ptr<QSvgRenderer> renderer;
        bool read;
    };

    // Null when the file is no valid SVG.
    QSvgRenderer* renderer() const
    {
        if (!file->read) {
            file->read = true;
            auto r = std::make_unique<QSvgRenderer>(file->name);
            if (r->isValid())
                file->renderer = std::move(r);
        }
        return file->renderer.get();
    }

    std::shared_ptr<File> file; // copies of the icon read the file once
};

} // namespace

QIcon svgIcon(const QString& fileName)
{
    return QIcon(new SvgIconEngine(fileName));
}

QPixmap svgPicture(const QString& fileName)
{
    if (const Drawn drawn = drawnOf(fileName)) {
        const QPixmap pm = drawnPicture(drawn, drawn->first()->fileSize);
        if (!pm.isNull())
            return pm;
    }
    QSvgRenderer renderer(fileName);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty())
        return QPixmap();
    return render(renderer, renderer.defaultSize());
}

QImage drawSvg(QSvgRenderer& renderer, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(0x00000000);
    QPainter p(&image);
    renderer.render(&p);
    p.end();
    return image;
}

void addDrawnSvgs(const DrawnSvg* pictures, int count)
{
    auto& drawn = drawnSvgs();
    QHash<QString, QVector<const DrawnSvg*>> added;
    for (int i = 0; i < count; ++i)
        if (!drawn.contains(pictures[i].file))
            added[QString::fromLatin1(pictures[i].file)].append(&pictures[i]);
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        drawn.insert(it.key(), std::make_shared<const QVector<const DrawnSvg*>>(it.value()));
}

QVector<QSize> drawnSvgSizes(const QString& fileName)
{
    QVector<QSize> sizes;
    if (const Drawn drawn = drawnOf(fileName))
        for (const DrawnSvg* d : *drawn)
            sizes.append(d->size);
    return sizes;
}
