#pragma once

#include "app/services/web_client.h"
#include "tests/support/async.h"
#include "tests/support/fake_web_service.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::testing {

using Reply = FakeWebService::Reply;
using WireJson = FakeWebService::Json;

// A fake web service the clients talk to while the test runs.
class WebTest : public ::testing::Test {
protected:
    void SetUp() override { web = std::make_unique<FakeWebService>(); }
    void TearDown() override {
        setWebTimeoutCapForTesting(std::nullopt);
        web.reset();
    }

    // Registers a reply; a silent one also shortens the clients' time-outs so the test ends quickly
    // (only then: on a busy machine a real reply may take longer than such a short limit).
    void on(const std::string& method, const std::string& route, Reply reply) {
        if (reply.hang) setWebTimeoutCapForTesting(std::chrono::milliseconds(800));
        web->on(method, route, std::move(reply));
    }

    std::unique_ptr<FakeWebService> web;
};

}  // namespace vantrel::testing
