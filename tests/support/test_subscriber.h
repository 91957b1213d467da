#pragma once

// A subscriber of the tests: a client of the Mosquitto library on a thread of the
// library's own, which keeps every message it receives, in order. With a client id it
// keeps its session on the broker, so that what is published while it is away (the broker
// restarting) waits for it.

#include <mosquitto.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <utility>

class TestSubscriber {
public:
    struct Message {
        QByteArray topic;
        QByteArray payload;
        bool retained = false;
    };

    // Subscribes to topic on the broker at port of this machine, at QoS 1.
    TestSubscriber(int port, QByteArray topic, const QByteArray& clientId = {},
                   const QByteArray& host = "127.0.0.1")
        : m_topic(std::move(topic)) {
        mosquitto_lib_init();
        m_client = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(),
                                 clientId.isEmpty(), this);
        mosquitto_connect_callback_set(m_client, [](mosquitto* client, void* self, int code) {
            auto* subscriber = static_cast<TestSubscriber*>(self);
            if (code == 0)
                mosquitto_subscribe(client, nullptr, subscriber->m_topic.constData(), 1);
        });
        mosquitto_subscribe_callback_set(m_client,
                                         [](mosquitto*, void* self, int, int, const int*) {
                                             auto* subscriber = static_cast<TestSubscriber*>(self);
                                             const std::lock_guard lock(subscriber->m_mutex);
                                             subscriber->m_subscribed = true;
                                         });
        mosquitto_message_callback_set(
            m_client, [](mosquitto*, void* self, const mosquitto_message* message) {
                auto* subscriber = static_cast<TestSubscriber*>(self);
                if (subscriber->onMessage)
                    subscriber->onMessage();
                const std::lock_guard lock(subscriber->m_mutex);
                subscriber->m_messages.append(
                    {QByteArray(message->topic),
                     QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
                     message->retain});
            });
        // The library tries again every second while the broker is away.
        mosquitto_reconnect_delay_set(m_client, 1, 1, false);
        mosquitto_connect_async(m_client, host.constData(), port, 30);
        mosquitto_loop_start(m_client);
    }
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;
    ~TestSubscriber() {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }

    // Runs on the library's thread as each message arrives, before it is kept.
    std::function<void()> onMessage;

    bool isSubscribed() {
        const std::lock_guard lock(m_mutex);
        return m_subscribed;
    }
    QList<Message> messages() {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // The payloads received on topic, in order.
    QList<QByteArray> payloads(const QByteArray& topic) {
        QList<QByteArray> found;
        for (const Message& message : messages())
            if (message.topic == topic)
                found.append(message.payload);
        return found;
    }

private:
    QByteArray m_topic;
    mosquitto* m_client = nullptr;
    std::mutex m_mutex;
    bool m_subscribed = false;
    QList<Message> m_messages;
};
