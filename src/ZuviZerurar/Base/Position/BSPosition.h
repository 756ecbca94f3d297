#pragma once

#include "ZuviZerurar/Base/Position/BSMapPositionViewControllerDelegate.h"
#include "ZuviZerurar/Base/Position/BSPositionDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LocationManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class BSMapPositionViewController;
class BSViewController;

// Keeps the device position in BSCommon: every fix from the location service
// becomes the current position and the last known one (in the preferences),
// and is then corrected by the maker's server on a worker thread. Can turn
// the current position into a street address, and can show a small alert
// offering the last known position or positioning by hand while it waits.
//
// The location manager it creates is published as BSCommon's locationManager
// for the life of the service. Lives on the main thread.
class BSPosition : public QObject,
                   public platform::LocationManagerDelegate,
                   public platform::AlertViewDelegate,
                   public BSMapPositionViewControllerDelegate {
    Q_OBJECT
public:
    static const char *const kHistoryLatitudeKey;  // "HISTORY_BS_LATITUDE"
    static const char *const kHistoryLongitudeKey; // "HISTORY_BS_LONGITUDE"

    BSPosition();
    // correctURL empty: no correction. The screen is where the manual
    // positioning screen is presented from; both it and the listener may be null.
    BSPosition(BSViewController *viewController, const QString &correctURL,
               BSPositionDelegate *delegate);
    ~BSPosition() override;

    // silent: updates start without the alert; otherwise as startLocation().
    void startLocation(bool silent);
    // Shows the positioning alert, then starts updates.
    void startLocation();
    // Closes the alert without it counting as a choice; nothing without one.
    void closeAlertView();

    // Location service callbacks.
    void locationManager(platform::LocationManager *manager, const platform::Location &newLocation,
                         const platform::Location &oldLocation) override;
    void locationManager(platform::LocationManager *manager,
                         platform::LocationError error) override;
    // The user's choice in the positioning alert.
    void alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex) override;
    // A position chosen by hand on the map.
    void mapDidPosition(float lat, float lng) override;

    // Asks the server to correct the current position; blocking, so it runs
    // on a worker thread of its own (started by every fix).
    void geoCodingCorrect();
    // Reverse geocoding; blocking on the calling thread. The formatted address
    // of the first result, or "" when there is none or the request fails.
    QString cityStreetByLocation(float latitude, float longitude) const;
    QString cityStreetByLocation() const;

    BSPositionDelegate *delegate() const { return m_delegate; }
    void setDelegate(BSPositionDelegate *delegate) { m_delegate = delegate; }
    BSViewController *viewController() const { return m_viewController; }
    void setViewController(BSViewController *viewController) { m_viewController = viewController; }
    platform::LocationManager *locationManager() const { return m_locationManager.get(); }
    QString geoCodingCorrectURL() const { return m_geoCodingCorrectURL; }
    // Null until the first startLocation().
    platform::AlertView *positionAlertView() const { return m_positionAlertView.get(); }

private:
    void addressReport();
    bool listenerWantsStreet() const;
    // The correction's body: blocking, touches nothing of the service but
    // through the main-thread hand-off.
    static void runCorrection(QPointer<BSPosition> service, const QString &url, bool wantsStreet);
    // Applies a correction result on the main thread, in arrival order.
    void applyCorrectionResult(bool corrected, float lat, float lng, bool report,
                               const QString &street);

    std::unique_ptr<platform::LocationManager> m_locationManager;
    QString m_geoCodingCorrectURL;
    BSPositionDelegate *m_delegate = nullptr;
    std::unique_ptr<platform::AlertView> m_positionAlertView;
    QPointer<BSViewController> m_viewController;
    QPointer<BSMapPositionViewController> m_mapController;
};
