// The dialog of each monitor kind.
#ifndef MONITORS_MONITORFACTORY_H
#define MONITORS_MONITORFACTORY_H

#include <Qt>
#include <memory>

#include "monitors/core/monitorkinds.h"

class MonitorDlg;
class QSettings;
class QWidget;

std::unique_ptr<MonitorDlg> createMonitor(monitorkinds::Id kind, QWidget* parent, Qt::WindowFlags flags,
                                          QSettings* settings);

#endif
