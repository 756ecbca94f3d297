/*
 * Registers a factory under the controller's nib name during static initialisation, and builds a
 * page whose one image fills the view.
 */
#include "Classes/UI/Setting/Others/AboutViewController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/NibRegistry.h"

#include <QVBoxLayout>

namespace {
const bool registered =
    platform::NibRegistry::registerNib(QStringLiteral("AboutViewController"), [](QObject *) {
        // Each load makes a new controller without a parent, so the loading code has to delete it
        // or hand it on.
        return QList<QObject *>{new AboutViewController};
    });
}

AboutViewController::AboutViewController(QObject *parent) : BSViewController(parent) {
    // The constant exists for its initialiser's side effect; naming it here avoids an
    // unused-variable warning.
    Q_UNUSED(registered);
}

AboutViewController::~AboutViewController() = default;

void AboutViewController::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("aboutView"));
    view->setStyleSheet(QStringLiteral("#aboutView { background: white; }"));
    m_aboutImageView = new platform::ImageView(view);
    m_aboutImageView->setObjectName(QStringLiteral("aboutImageView"));
    m_aboutImageView->setImage(QImage(QStringLiteral(":/images/about.png")));
    m_aboutImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    auto *layout = new QVBoxLayout(view);
    // With no margins the picture can reach the edges; where its proportions differ, the white
    // background shows.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_aboutImageView);
    setView(view);
}

void AboutViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("关于我们"));
}
