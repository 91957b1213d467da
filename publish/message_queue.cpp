#include "publish/message_queue.h"

#include <algorithm>

qsizetype MessageQueue::sizeOf(const Reading& reading) {
    // Its line, and what keeping it costs besides: its place in the queue and its share of
    // the entry's allocation. The topic's bytes are shared by all.
    constexpr qsizetype kAllocation = 32;
    return reading.lineSize + qsizetype(sizeof(Reading)) + kAllocation;
}

void MessageQueue::push(Reading reading) {
    m_bytes += sizeOf(reading);
    m_waiting.push_back(std::move(reading));
    while (m_bytes > m_bound && !m_waiting.empty()) {
        m_bytes -= sizeOf(m_waiting.front());
        m_waiting.pop_front();
        ++m_dropped;
    }
}

void MessageQueue::handOut(int mid) {
    m_handedOut.emplace_back(mid, std::move(m_waiting.front()));
    m_waiting.pop_front();
}

void MessageQueue::acknowledge(int mid) {
    // The broker acknowledges in order, so the one is nearly always the first.
    const auto found = std::find_if(m_handedOut.begin(), m_handedOut.end(),
                                    [mid](const auto& each) { return each.first == mid; });
    if (found == m_handedOut.end())
        return;
    m_bytes -= sizeOf(found->second);
    m_handedOut.erase(found);
}

void MessageQueue::takeBackHandedOut() {
    while (!m_handedOut.empty()) {
        m_waiting.push_front(std::move(m_handedOut.back().second));
        m_handedOut.pop_back();
    }
}
