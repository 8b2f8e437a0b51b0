// Setup of one air scan: range, step, bandwidth and standard, edited in place.
#ifndef AUTOSCANDLG_H
#define AUTOSCANDLG_H

#include <QDialog>

#include "airscanparams.h"
#include "ui_autoscandialog.h"

class AutoScanDlg : public QDialog
{
    Q_OBJECT

public:
    // params may be null; otherwise the form shows it and it is invalid until Start.
    AutoScanDlg(QWidget* parent, Qt::WindowFlags flags, AirScanParams* params);

private slots:
    void on_pushButtonStart_clicked(bool checked);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Ui::AutoScanDialog ui;
    AirScanParams* params;
};

#endif
