#include "app/lazydock.h"

LazyDock::LazyDock(const QString& title, QWidget* parent, std::function<QWidget*()> make)
    : QDockWidget(title, parent), make(std::move(make))
{
}

void LazyDock::build()
{
    if (!make)
        return;
    const std::function<QWidget*()> m = std::move(make);
    make = nullptr;
    setWidget(m());
}

void LazyDock::setVisible(bool visible)
{
    if (visible)
        build();
    QDockWidget::setVisible(visible);
}
