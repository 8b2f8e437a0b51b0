#include "app/formpage.h"

namespace {
const QWidget* buildingWindow = nullptr;
}

FormPage::FormPage(QWidget* parent) : QWidget(parent)
{
    // What the window sets of its font (the form sets its size) is set on the part, so that it
    // keeps the font it is added with.
    if (!parent && buildingWindow)
        setFont(buildingWindow->font());
}

FormPage::Building::Building(const QWidget* window)
{
    buildingWindow = window;
}

FormPage::Building::~Building()
{
    buildingWindow = nullptr;
}
