// A store on its own thread over a temporary folder, with no keychain
// service, and the replies it sends back collected in the order they came.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTemporaryDir>

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "store/master_key.hpp"
#include "store/store.hpp"

namespace skiff::fixtures {

using store::Keychain;
using store::KeychainReply;
using store::Store;

// Stands in for a machine without a keychain and answers at once, so the store never waits for it
// and keeps its key in the data folder instead.
struct NoKeychain : Keychain {
    // The promise is gone when this returns, but the future shares its state and still holds the
    // answer.
    static std::future<KeychainReply> none() {
        std::promise<KeychainReply> p;
        p.set_value({KeychainReply::Unavailable, {}, "no service"});
        return p.get_future();
    }
    std::future<KeychainReply> read() override { return none(); }
    std::future<KeychainReply> write(const QByteArray&) override { return none(); }
};

struct Reply {
    int callId;
    bool ok;
    QJsonValue value;
};

struct StoreTest : ::testing::Test {
    QTemporaryDir dir;
    NoKeychain keychain;
    std::vector<Reply> replies;

    // The store keeps a pointer to the fixture's keychain, so it must not outlive the fixture.
    std::unique_ptr<Store> makeStore(const QString& folder) {
        auto store = std::make_unique<Store>(Store::Options{folder, &keychain});
        QObject::connect(store.get(), &Store::replied, [this](int id, bool ok, const QString& json) {
            // Qt parses only an array or an object as a document, so the answer is wrapped in
            // brackets and taken out again: 1 becomes [1], whose first element is 1.
            replies.push_back({id, ok, QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0)});
        });
        return store;
    }

    bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asks once more after the loop, so a condition met in the last round still counts and
        // only a real timeout of ten seconds gives false.
        return done();
    }
};

}  // namespace skiff::fixtures
