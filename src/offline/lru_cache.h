#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace corvane::offline {

// A map that remembers use order: `touch` makes an entry the most recently used, `trim` drops the
// least recently used ones beyond a limit.
template<class K, class V>
class LruCache {
public:
    // The value, made most recently used; null when absent.
    V *touch(const K &key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return nullptr;
        m_order.splice(m_order.end(), m_order, it->second);
        return &it->second->second;
    }
    // The value without changing the order; null when absent.
    const V *peek(const K &key) const
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &it->second->second;
    }
    // The least recently used value; null when empty.
    const V *oldest() const { return m_order.empty() ? nullptr : &m_order.front().second; }
    bool contains(const K &key) const { return m_index.count(key) != 0; }
    // Puts the value at the most recently used end, replacing an older value of the key.
    void put(const K &key, V value)
    {
        erase(key);
        m_order.emplace_back(key, std::move(value));
        m_index.emplace(key, std::prev(m_order.end()));
    }
    void erase(const K &key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return;
        m_order.erase(it->second);
        m_index.erase(it);
    }
    void trim(std::size_t maxEntries)
    {
        while (m_order.size() > maxEntries) {
            m_index.erase(m_order.front().first);
            m_order.pop_front();
        }
    }
    std::size_t size() const { return m_order.size(); }
    void clear()
    {
        m_order.clear();
        m_index.clear();
    }

private:
    std::list<std::pair<K, V>> m_order;
    std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator> m_index;
};

} // namespace corvane::offline
