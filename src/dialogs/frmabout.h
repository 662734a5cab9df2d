#pragma once

#include <QDialog>
#include <QUrl>

class Platform;
class QFrame;
class QLabel;
class QPushButton;

// The product's name and version, its maker, and the mail and homepage links.
class frmAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmAbout)

public:
    // Disables the window and shows the dialog without waiting.
    static frmAbout *open(Platform &platform, QWidget &window);

    static QUrl mailTarget();
    static QUrl homepageTarget();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    frmAbout(Platform &platform, QWidget &window);
    // Places every control where its place is given, then makes room for what the fonts need:
    // each line below the text of the one above, each text whole, the frame and the dialog as
    // large as that takes.
    void layOut();

    struct Place
    {
        QWidget *widget;
        double left, top, width, height; // twips
    };
    QList<Place> m_places;
    QLabel *m_name = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_credit = nullptr;
    QLabel *m_emailCaption = nullptr;
    QLabel *m_email = nullptr;
    QLabel *m_homeCaption = nullptr;
    QLabel *m_homepage = nullptr;
    QFrame *m_frame = nullptr;
    QPushButton *m_close = nullptr;
    QSize m_clientSize; // as given, in pixels
    bool m_layingOut = false;
};
