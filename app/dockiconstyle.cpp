#include "app/dockiconstyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <memory>

namespace {

// Asks the style for the picture on first use, then answers from it.
class DeferredIconEngine : public QIconEngine
{
public:
    DeferredIconEngine(QStyle* style, QStyle::StandardPixmap which, Qt::LayoutDirection direction)
        : state(std::make_shared<Shared>(Shared{style, which, direction, {}, false}))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State s) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, s);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State s) override
    {
        return icon().pixmap(size, mode, s);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State s) override
    {
        return icon().actualSize(size, mode, s);
    }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }

    void virtual_hook(int id, void* data) override
    {
        switch (id) {
        case QIconEngine::IsNullHook:
            *static_cast<bool*>(data) = icon().isNull();
            return;
        case QIconEngine::AvailableSizesHook: {
            auto* arg = static_cast<QIconEngine::AvailableSizesArgument*>(data);
            arg->sizes = icon().availableSizes(arg->mode, arg->state);
            return;
        }
        default:
            QIconEngine::virtual_hook(id, data);
        }
    }

private:
    struct Shared
    {
        QPointer<QStyle> style;
        QStyle::StandardPixmap which;
        Qt::LayoutDirection direction;
        QIcon icon;
        bool made;
    };

    const QIcon& icon() const
    {
        if (!state->made) {
            QStyleOption option;
            option.direction = state->direction;
            // A style replaced since is asked through the style in use.
            QStyle* style = state->style ? state->style.data() : QApplication::style();
            state->icon = style->standardIcon(state->which, &option, nullptr);
            state->made = true;
        }
        return state->icon;
    }

    std::shared_ptr<Shared> state; // copies of the icon read the picture once
};

} // namespace

DockIconStyle* DockIconStyle::create(const QString& key)
{
    QStyle* base = QStyleFactory::create(key);
    return base ? new DockIconStyle(base) : nullptr;
}

DockIconStyle::DockIconStyle(QStyle* base) : QProxyStyle(base)
{
    // Named as the style it draws with, as QStyleFactory names its styles.
    setObjectName(base->objectName());
}

QIcon DockIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
{
    switch (which) {
    case SP_TitleBarNormalButton:
    case SP_TitleBarCloseButton:
    case SP_DockWidgetCloseButton:
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton: {
        // Without an option Qt's styles take the application's direction.
        const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
        return QIcon(new DeferredIconEngine(baseStyle(), which, direction));
    }
    default:
        return QProxyStyle::standardIcon(which, option, widget);
    }
}
