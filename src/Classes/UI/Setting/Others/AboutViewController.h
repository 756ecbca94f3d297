#pragma once

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"

namespace platform {
class ImageView;
}

// A static page about the product: its name, version and data credits, as
// one picture.
class AboutViewController : public BSViewController {
    Q_OBJECT
public:
    explicit AboutViewController(QObject *parent = nullptr);
    ~AboutViewController() override;

    platform::ImageView *aboutImageView() const { return m_aboutImageView; }

    void loadView() override;
    void viewDidLoad() override;

private:
    platform::ImageView *m_aboutImageView = nullptr;
};
