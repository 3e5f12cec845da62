#pragma once

#include "app/common/iso_time.h"
#include "app/models/app_item.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "app/platform/box_store.h"

namespace vantrel {

class Box;

// A launcher write while no box could be opened at all: nothing was saved. The text is French, for
// the state object's error message.
class StorageUnavailableError : public BoxError {
public:
    StorageUnavailableError();
};

// The application's persistence: the apps, settings and encrypted boxes in one storage folder.
// Made once by the start-up sequence, initialised before anything reads storage, owned by the engine.
// The tile icon scale of a fresh start, which the settings page marks as the default.
inline constexpr double kDefaultIconScale = 0.75;

class StorageService : public QObject {
    Q_OBJECT
public:
    explicit StorageService(QObject* parent = nullptr);
    ~StorageService() override;

    // How the key file's bytes are sealed for the current user (the platform's data protection by
    // default). nullopt from either function means the system refused.
    struct KeyProtection {
        std::function<std::optional<QByteArray>(const QByteArray&)> protect;
        std::function<std::optional<QByteArray>(const QByteArray&)> unprotect;
    };
    // Before initialize(); tests use it to tell a protected key file from a bare one.
    void setKeyProtection(KeyProtection protection);

    // Chooses the folder and opens the boxes, or enters degraded mode. Never raises. The chosen folder
    // becomes the store's home for every box opened later in the process.
    QCoro::Task<> initialize();
    bool isInitialized() const;
    bool isDegraded() const;  // initialised without boxes
    QString storageFolder() const;

    // What the user must hear about storage at start, in French: a box that was damaged and started
    // anew (its file kept aside), or a session without storage. Given once: the call clears it.
    std::optional<QString> takeStartupNotice();
    // Boxes found damaged at this start and recreated empty, in opening order.
    QStringList recreatedBoxes() const;

    // Documents/Vantrel, created when missing, after the legacy-root migration. Raises
    // std::runtime_error when the Documents folder cannot be obtained or the folder cannot be made.
    static QString getVantrelDocumentsDir();

    static constexpr const char* kAppsBox = "vantrel_apps";
    static constexpr const char* kSettingsBox = "vantrel_settings";
    static constexpr const char* kSecureBox = "vantrel_secure";
    static constexpr const char* kKeyFileName = ".vantrel_key";
    static constexpr const char* kLogFileName = "vantrel_storage.log";

    // --- Settings ---
    // The stored value when present and of type T; defaultValue when absent, of another type or
    // unreadable; nullopt in degraded mode whatever the default.
    template <typename T>
    std::optional<T> getSetting(const QString& key, T defaultValue) const {
        const std::optional<QVariant> raw = getSettingValue(key);
        if (!hasSettingsBox()) return std::nullopt;
        if (!raw || !holds<T>(*raw)) return defaultValue;
        return raw->value<T>();
    }
    // Raw access: nullopt when absent or degraded.
    std::optional<QVariant> getSettingValue(const QString& key) const;
    // Write-through. A null QVariant stores none. True when the value is stored; false without a
    // settings box (degraded storage) or when the write failed, which is logged, never raised.
    bool setSetting(const QString& key, const QVariant& value);

    QString clientId() const;
    QString accountUser() const;
    QString userName() const;
    // kDefaultIconScale until one is stored.
    double iconScale() const;
    QStringList categoryOrder() const;
    QMap<QString, QString> appShortcuts() const;
    bool dashboardTutorialSeen() const;
    bool boostTutorialSeen() const;
    bool rirIzeroFirstEverSeen() const;
    bool gameBoostPermanentActive() const;
    QString gameBoostPermanentBackupId() const;
    std::optional<SystemTime> gameBoostPermanentSince() const;

    void setClientId(const QString& value);
    void setAccountUser(const QString& value);
    bool setUserName(const QString& value);
    bool setIconScale(double value);
    void setCategoryOrder(const QStringList& value);
    void setAppShortcuts(const QMap<QString, QString>& value);
    void setDashboardTutorialSeen();
    void setBoostTutorialSeen();
    void setRirIzeroFirstEverSeen();
    void setGameBoostPermanentActive(bool value);
    void setGameBoostPermanentBackupId(const QString& value);
    void setGameBoostPermanentSince(std::optional<SystemTime> value);
    // The three permanent Game Boost keys in one write: a crash never leaves the mode on without the
    // backup that undoes it. Nothing without a settings box; a failed write is logged and leaves the
    // stored record as it was.
    void setGameBoostPermanent(bool active, const QString& backupId, std::optional<SystemTime> since);

    // The token lives only in the encrypted box; the empty text means signed out.
    QString accountToken() const;
    void setAccountToken(const QString& token);

    // --- Launcher entries ---
    // The writes raise BoxError when the write fails, and StorageUnavailableError in degraded mode: a
    // write that saved nothing must not read as done.
    QList<AppItem> getAllApps() const;  // sorted by position; empty on any failure
    void addApp(const AppItem& item);
    void deleteApp(const QString& id);
    void deleteApps(const QStringList& ids);
    void reorderApps(QList<AppItem>& items);  // position = index
    static bool isAppPathValid(const QString& path);

    // --- Diagnostics ---
    static void logDiag(const QString& message);  // buffer + vantrel_storage.log
    static QString readDiagnosticLog();           // the report sent with feedback
    static QStringList diagnosticBuffer();
    static QString diagnosticLogPath();  // in the application-support folder

private:
    template <typename T>
    static bool holds(const QVariant& v);
    bool hasSettingsBox() const;

    QCoro::Task<bool> _tryInitAt(QString folder, QString label, int attempts);
    void _openBoxes(const QString& folder);
    std::unique_ptr<Box> _openBox(const char* name, std::optional<QByteArray> key = std::nullopt);
    Box& _appsForWriting();
    void _moveLegacyToken();
    void _closePartialBoxes();
    QByteArray _getOrCreateEncryptionKey(const QString& folder);
    static bool _isAppsLockAvailable(const QString& folder);
    static void _migrateRootToVantrelSubfolder(const QString& documents, const QString& vantrel);
    static void _copyLegacyToSupport(const QString& from, const QString& support);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

template <typename T>
bool StorageService::holds(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<T>();
}

}  // namespace vantrel
