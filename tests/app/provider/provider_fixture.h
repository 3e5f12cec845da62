/*
 * Sets up a provider over a real store in a temporary home, with fakes that record their calls and
 * give the answers a test chooses. A test fills the store with stored(), sets iconAnswer if it
 * needs icons, then calls start(), which builds the provider and waits for its load. The provider
 * is destroyed first in TearDown, while the store, launcher and voice service it was given still
 * exist.
 */
#pragma once

#include "app/services/icon_service.h"
#include "app/services/launcher_service.h"
#include "app/services/storage_service.h"
#include "app/services/vantrel_provider.h"
#include "app/services/voice_service.h"
#include "tests/support/temp_home.h"
#include "tests/support/web_test.h"

#include <QSignalSpy>

#include <functional>
#include <memory>

namespace vantrel::testing {

class FakeLauncher : public LauncherService {
public:
    QCoro::Task<LaunchOutcome> launchAppWithCause(AppItem entry) override {
        // Recorded before the outcome is given, so refused launches are listed too.
        launched << entry.id;
        co_return LaunchOutcome{result, result ? QString() : failure};
    }
    bool result = true;
    QString failure = QStringLiteral("Windows n'a pas pu ouvrir ce fichier");
    QStringList launched;
};

class FakeIcons : public IconService {
public:
    QCoro::Task<std::optional<QString>> extractIconToCache(QString path) override {
        calls << path;
        co_return answer ? answer(path) : std::optional<QString>();
    }
    // Left empty, it means that no icon is found.
    std::function<std::optional<QString>(const QString&)> answer;
    QStringList calls;
};

class FakeRecognizer : public SpeechRecognizer {
public:
    void stop() override { ++stops; }
    int stops = 0;
};

// A provider over a real store in a temporary home, a fake launcher and icon extractor, and the fake
// web service for the account and presence calls.
class ProviderTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        // A skip inside WebTest::SetUp ends that function alone, so it has to be checked here.
        if (IsSkipped()) return;
        await(storage.initialize());
        ASSERT_FALSE(storage.isDegraded());
    }
    void TearDown() override {
        provider.reset();
        WebTest::TearDown();
    }

    // The position is the number of entries already stored, so they load in the order of the
    // calls.
    AppItem stored(const QString& name, std::optional<QString> category = std::nullopt, QString path = {}) {
        AppItem item =
            AppItem::create(name, path.isEmpty() ? QStringLiteral("C:/Games/") + name + ".exe" : path,
                            std::nullopt, int(storage.getAllApps().size()), std::move(category));
        storage.addApp(item);
        return item;
    }

    // Makes the provider and waits for its start-up load.
    VantrelProvider& start(VantrelProvider::Options options = {}) {
        auto ownedIcons = std::make_unique<FakeIcons>();
        // The provider takes ownership of the fake; this pointer is valid until that provider is
        // destroyed.
        icons = ownedIcons.get();
        icons->answer = iconAnswer;
        provider =
            std::make_unique<VantrelProvider>(storage, launcher, voice, std::move(ownedIcons), options);
        await(provider->initialized());
        return *provider;
    }

    QStringList names(const QList<AppItem>& apps) const {
        QStringList out;
        for (const AppItem& a : apps) out << a.name;
        return out;
    }

    // Declared before the store, so it is destroyed after it.
    TempHome home;
    StorageService storage;
    FakeLauncher launcher;
    std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
    VoiceService voice{recognizer};
    std::function<std::optional<QString>(const QString&)> iconAnswer;
    FakeIcons* icons = nullptr;
    std::unique_ptr<VantrelProvider> provider;
};

}  // namespace vantrel::testing
