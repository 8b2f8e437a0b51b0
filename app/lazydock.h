// A dock whose contents are made the first time it is shown: one that stays hidden costs its
// frame alone. Every way of showing a widget ends in setVisible, so none of them can show it
// empty.
#ifndef APP_LAZYDOCK_H
#define APP_LAZYDOCK_H

#include <QDockWidget>
#include <functional>

class LazyDock : public QDockWidget
{
    Q_OBJECT

public:
    // make returns the contents; it runs once, right before the dock is first shown.
    LazyDock(const QString& title, QWidget* parent, std::function<QWidget*()> make);

    void setVisible(bool visible) override;

private:
    void build();
    std::function<QWidget*()> make;
};

#endif
