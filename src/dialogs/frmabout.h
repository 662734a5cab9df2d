#pragma once

#include <QDialog>
#include <QUrl>

class frmMain;

// The product's name and version, its maker, and the mail and homepage links.
class frmAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAbout)

public:
    static frmAbout *open(frmMain &main);

    static QUrl mailTarget();
    static QUrl homepageTarget();

protected:
    void showEvent(QShowEvent *event) override;

private:
    explicit frmAbout(frmMain &main);
};
