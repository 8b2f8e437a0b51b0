// A part of the window's form built before it has a parent: the form generator builds each tab
// page and the dock's contents on their own and adds them afterwards. Built in the application's
// font, every widget on it would be laid out once more in the window's when it is added (and
// each combo box would make its list anew); built while FormPage::Building is in scope, the part
// takes the window's font from the start.
#ifndef APP_FORMPAGE_H
#define APP_FORMPAGE_H

#include <QWidget>

class FormPage : public QWidget
{
    Q_OBJECT
public:
    explicit FormPage(QWidget* parent = nullptr);

    // Around the form's setupUi on the window.
    class Building
    {
    public:
        explicit Building(const QWidget* window);
        ~Building();
        Building(const Building&) = delete;
        Building& operator=(const Building&) = delete;
    };
};

#endif
