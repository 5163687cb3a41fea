#include "online/ufrmMobileRing.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <functional>

#include "online/WebBrowser.h"
#include "skin/uQelForm.h"
#include "skin/uQelSkins.h"

namespace {

std::function<void(TfrmMobileRing*)>& Hook() {
    static std::function<void(TfrmMobileRing*)> hook;
    return hook;
}

} // namespace

TfrmMobileRing::TfrmMobileRing(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMobileRing"));
    setWindowTitle(tr("Vorn手机铃声"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    resize(498, 419);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    layout->addWidget(Panel1);
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new TWebBrowser(Panel1);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    inner->addWidget(WebBrowser1);

    // Escape closes the window, as in every window with a close button. The page has the keyboard
    // and keeps the keys it does not use, so the window looks at them before the page does.
    qApp->installEventFilter(this);

    // FormCreate.
    Skin = new TQelForm(this);
    Skin->SetCommonName(QStringLiteral("TQelForm"));
    Skin->SetAttached(this);
    SkinManager()->Register(this, true);
}

TfrmMobileRing::~TfrmMobileRing() {
    SkinManager()->Unregister(this);
}

bool TfrmMobileRing::eventFilter(QObject* watched, QEvent* e) {
    // Told by the window's state, not by the receiver: the page's own widgets are the web engine's
    // objects, which this code does not look into.
    if (e->type() == QEvent::KeyPress && isActiveWindow()) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmMobileRing::CentreOnOwner(QWidget* owner) {
    platform::CentreOnOwner(this, owner);
}

void SetShowWebPageHook(std::function<void(TfrmMobileRing*)> hook) {
    Hook() = std::move(hook);
}

void ShowWebPage(const QString& address) {
    QWidget* owner = QApplication::activeWindow();
    TfrmMobileRing window;
    window.CentreOnOwner(owner);
    window.WebBrowser1->Navigate(address);
    if (Hook())
        QMetaObject::invokeMethod(
            &window, [&window] { Hook()(&window); }, Qt::QueuedConnection);
    window.exec();
}
