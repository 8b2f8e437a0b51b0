// The widget style with the pictures of title bars (the docks') and of the tool bar's extension
// button read when first drawn. Qt reads every size of such a picture, and with the first one
// every image plugin, the moment the dock or tool bar is made, though most never show them.
#ifndef APP_DOCKICONSTYLE_H
#define APP_DOCKICONSTYLE_H

#include <QProxyStyle>

class DockIconStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // Takes the style; null for a key Qt does not have.
    static DockIconStyle* create(const QString& key);

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override;

private:
    explicit DockIconStyle(QStyle* base);
};

#endif
