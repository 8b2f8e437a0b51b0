#include "base/svgicon.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>

namespace {

QPixmap render(QSvgRenderer& renderer, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(0x00000000);
    QPainter p(&image);
    renderer.render(&p);
    p.end();
    return QPixmap::fromImage(image);
}

class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString& fileName) : file(std::make_shared<File>(File{fileName, {}, false})) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSize size = rect.size();
        if (painter->device())
            size *= painter->device()->devicePixelRatioF();
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        if (!renderer())
            return QSize();
        QSize actual = renderer()->defaultSize();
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
        pm = render(*renderer(), actual);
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
            *static_cast<bool*>(data) = !renderer();
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    struct File
    {
        QString name;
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
    QSvgRenderer renderer(fileName);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty())
        return QPixmap();
    return render(renderer, renderer.defaultSize());
}
