/*
 * Keeps a process-wide table of decoded images keyed by the address of their source bytes. The
 * table is a JUCE singleton that DeletedAtShutdown deletes. get decodes an address on first
 * request and returns the shared image afterwards. releaseUnused drops entries that only the table
 * still holds, and clear drops every entry. One mutex serialises creating the singleton, and the
 * table's own mutex guards its entries.
 */
#include "EmbeddedImageCache.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <vector>

namespace korvane
{
namespace
{
/** The table lives until JUCE shuts down, which deletes it with its other process-wide objects. */
class Table final : private juce::DeletedAtShutdown
{
public:
    // Resets the singleton pointer, so a later getInstance makes a new table instead of returning
    // the deleted one.
    ~Table() override { clearSingletonInstance(); }

    struct Entry
    {
        const void* data;
        juce::Image image;
    };

    std::mutex mutex;
    std::vector<Entry> entries;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED (Table, false)
};

JUCE_IMPLEMENT_SINGLETON (Table)

std::mutex tableCreation;

Table& getTable()
{
    // The singleton is declared single-threaded, so creating it is serialised by this separate
    // lock.
    const std::lock_guard<std::mutex> lock (tableCreation);
    return *Table::getInstance();
}
} // namespace

juce::Image EmbeddedImageCache::get (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};

    auto& table = getTable();
    const std::lock_guard<std::mutex> lock (table.mutex);

    // Matches by address only, so the same bytes at another address are decoded and stored again.
    for (const auto& entry : table.entries)
        if (entry.data == data)
            return entry.image;

    auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

    // Failed decodes are not stored, so bytes that are not a picture are decoded again on each
    // call.
    if (image.isValid())
        table.entries.push_back ({ data, image });

    return image;
}

void EmbeddedImageCache::releaseUnused()
{
    auto& table = getTable();
    const std::lock_guard<std::mutex> lock (table.mutex);
    table.entries.erase (std::remove_if (table.entries.begin(),
                                         table.entries.end(),
                                         [] (const Table::Entry& entry)
                                         { return entry.image.getReferenceCount() <= 1; }),
                         table.entries.end());
}

void EmbeddedImageCache::clear()
{
    auto& table = getTable();
    const std::lock_guard<std::mutex> lock (table.mutex);
    table.entries.clear();
}

} // namespace korvane
