#pragma once

// What a benchmark gives the home screen in place of the application: a home folder of its own, a web
// service that refuses at once (the state object's start-up calls), the real store filled with a
// generated library and the real state object over it, loaded before the screen is built.

#include "app/config/api_endpoint.h"
#include "app/models/app_item.h"
#include "app/platform/user_folders.h"
#include "app/services/launcher_service.h"
#include "app/services/storage_service.h"
#include "app/services/vantrel_provider.h"
#include "app/services/voice_service.h"
#include "app/services/web_client.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace vantrel::bench {

// A launcher that starts nothing: the benchmarks never launch.
class NoLauncher final : public LauncherService {
public:
    QCoro::Task<LaunchOutcome> launchAppWithCause(AppItem) override { co_return LaunchOutcome{}; }
};

class HomeHost {
public:
    // `entries` generated entries; one in `iconEvery` has an icon file of its own (a 256 × 256 image, as
    // extracted from a program), the others the default icon; 0: none has. False, with the reason on
    // stderr, when the store or the state object did not come up.
    bool start(int entries, int iconEvery) {
        for (const char* sub : {"Documents", "Support", "Profile", "LocalAppData", "AppData"})
            QDir().mkpath(_dir.filePath(QString::fromLatin1(sub)));
        qputenv("LOCALAPPDATA", _dir.filePath(QStringLiteral("LocalAppData")).toUtf8());
        qputenv("APPDATA", _dir.filePath(QStringLiteral("AppData")).toUtf8());
        UserFolders::setOverrides({_dir.filePath(QStringLiteral("Documents")),
                                   _dir.filePath(QStringLiteral("Support")),
                                   _dir.filePath(QStringLiteral("Profile"))});
        ApiEndpoint::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:9"));
        setWebTimeoutCapForTesting(std::chrono::milliseconds(1000));

        const QString exe = _dir.filePath(QStringLiteral("game.exe"));
        QFile(exe).open(QIODevice::WriteOnly);
        {
            auto init = _storage.initialize();
            while (!_storage.isInitialized()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (_storage.isDegraded()) {
            std::fprintf(stderr, "storage did not open\n");
            return false;
        }
        const QString icon = _dir.filePath(QStringLiteral("icon.png"));
        {
            QImage img(256, 256, QImage::Format_ARGB32);
            img.fill(QColor(40, 160, 90));
            img.save(icon);
        }
        fillLibrary(entries, exe, icon, iconEvery);

        _provider = std::make_unique<VantrelProvider>(_storage, _launcher, _voice);
        {
            QEventLoop loop;
            QObject::connect(_provider.get(), &VantrelProvider::initializationFinished, &loop,
                             &QEventLoop::quit);
            QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
            if (_provider->isLoading()) loop.exec();
        }
        if (_provider->isLoading() || _provider->apps().size() != entries) {
            std::fprintf(stderr, "state object did not load the library (%d entries)\n",
                         int(_provider->apps().size()));
            return false;
        }
        return true;
    }

    VantrelProvider& provider() { return *_provider; }

private:
    void fillLibrary(int n, const QString& exe, const QString& icon, int iconEvery) {
        static const char* const kWords[] = {"Cyber",  "Elden",  "Stardew", "Factorio", "Blender",
                                             "Studio", "Portal", "Hollow",  "Rocket",   "Valley",
                                             "Knight", "League", "Outer",   "Spire"};
        static const char* const kCategories[] = {"Jeux", "Outils", "Création", "Réseau", "", "Bureautique"};
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("%1 %2 %3")
                                     .arg(QLatin1String(kWords[i % 14]), QLatin1String(kWords[(i / 14) % 14]))
                                     .arg(i);
            const QString c = QString::fromUtf8(kCategories[i % 6]);
            AppItem a = AppItem::create(
                name, exe,
                iconEvery > 0 && i % iconEvery == iconEvery - 1 ? std::optional<QString>(icon) : std::nullopt,
                i, c.isEmpty() ? std::nullopt : std::optional<QString>(c));
            a.id = QStringLiteral("id-%1").arg(i);
            _storage.addApp(a);
        }
    }

    QTemporaryDir _dir;
    StorageService _storage;
    NoLauncher _launcher;
    VoiceService _voice;
    std::unique_ptr<VantrelProvider> _provider;
};

}  // namespace vantrel::bench
