#pragma once
// Pools of fixed-size records for the flow network: DBlock hands out single records and takes them back
// through a free list (the orphan-list entries); Block hands out runs of records from a chain of blocks
// and can be scanned in allocation order (the change list).

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

/// \brief Reports a failure of the flow network: passes msg to err when one is set, then ends the process
/// with exit status 1. An err that does not return (one that throws) takes the place of the exit.
[[noreturn]] inline void graph_fail(void (*err)(char*), const char* msg) {
    if (err) {
        // The callback takes a writable string; hand it a copy so that a literal is never written to.
        char buf[128];
        std::strncpy(buf, msg, sizeof(buf) - 1);
        buf[sizeof(buf) - 1] = 0;
        err(buf);
    }
    std::exit(1);
}

/// A pool of records of type T handed out one at a time, recycled through a free list.
/// Blocks of block_size records are allocated on demand and released only by the destructor.
template <class T> class DBlock {
public:
    /// \brief An empty pool with block_size records per block; err is called when memory runs out.
    DBlock(int size, void (*err_function)(char*) = nullptr)
        : block_size(size), first(nullptr), first_free(nullptr), error_function(err_function) {}

    /// \brief Releases every block; records still handed out become invalid.
    ~DBlock() {
        while (first) {
            block_st* next = first->next;
            std::free(first);
            first = next;
        }
    }

    DBlock(const DBlock&) = delete;
    DBlock& operator=(const DBlock&) = delete;

    /// \brief A record from the free list; allocates one more block when the list is empty.
    /// Cost: constant, plus one allocation every block_size records.
    /// Failure: "Not enough memory!" through the error function, then exit status 1.
    T* New() {
        if (!first_free) {
            block_st* next = first;
            first =
                static_cast<block_st*>(std::malloc(sizeof(block_st) + sizeof(block_item_st) * block_size));
            if (!first) {
                first = next;
                graph_fail(error_function, "Not enough memory!");
            }
            block_item_st* data = first->data();
            block_item_st* end = data + block_size;
            first_free = data;
            for (block_item_st* item = data; item + 1 < end; item++)
                item->next_free = item + 1;
            end[-1].next_free = nullptr;
            first->next = next;
        }
        block_item_st* item = first_free;
        first_free = item->next_free;
        return &item->t;
    }

    /// \brief Returns a record to the free list; its first field is overwritten.
    /// \pre t came from New() of this pool and is not already free.
    void Delete(T* t) {
        block_item_st* item = reinterpret_cast<block_item_st*>(t);
        item->next_free = first_free;
        first_free = item;
    }

private:
    union block_item_st {
        T t;
        block_item_st* next_free;
    };
    struct alignas(alignof(block_item_st) > alignof(void*) ? alignof(block_item_st)
                                                           : alignof(void*)) block_st {
        block_st* next;
        block_item_st* data() { return reinterpret_cast<block_item_st*>(this + 1); }
    };

    int block_size;
    block_st* first;
    block_item_st* first_free;
    void (*error_function)(char*);
};

/// A pool that hands out runs of records of type T from a chain of blocks, keeps them in allocation
/// order for scanning, and can be emptied for re-use without releasing its blocks.
template <class T> class Block {
public:
    /// \brief An empty pool of blocks of size records each; err is called when memory runs out.
    Block(int size, void (*err_function)(char*) = nullptr)
        : block_size(size), first(nullptr), last(nullptr), scan_current_block(nullptr),
          scan_current_data(nullptr), error_function(err_function) {}

    /// \brief Releases every block.
    ~Block() {
        while (first) {
            block_st* next = first->next;
            std::free(first);
            first = next;
        }
    }

    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    /// \brief A run of num consecutive records; a run never spans two blocks.
    /// \pre 1 <= num <= block size.
    /// Cost: constant, plus one allocation whenever a new block is needed.
    /// Failure: "Not enough memory!" through the error function, then exit status 1.
    T* New(int num = 1) {
        if (!last || last->last - last->current < num) {
            if (last && last->next) {
                // Following blocks are empty: only Reset leaves blocks behind the one being filled.
                last = last->next;
            } else {
                block_st* next =
                    static_cast<block_st*>(std::malloc(sizeof(block_st) + sizeof(T) * block_size));
                if (!next) graph_fail(error_function, "Not enough memory!");
                if (last)
                    last->next = next;
                else
                    first = next;
                last = next;
                last->current = last->data();
                last->last = last->current + block_size;
                last->next = nullptr;
            }
        }
        T* t = last->current;
        last->current += num;
        return t;
    }

    /// \brief The first record handed out, or null when there is none; starts a scan.
    T* ScanFirst() {
        for (scan_current_block = first; scan_current_block; scan_current_block = scan_current_block->next) {
            scan_current_data = scan_current_block->data();
            if (scan_current_data < scan_current_block->current) return scan_current_data++;
        }
        return nullptr;
    }

    /// \brief The record after the one returned last by ScanFirst or ScanNext, in allocation order, or null
    /// at the end (also when no scan was started, and again after the end).
    T* ScanNext() {
        if (!scan_current_block) return nullptr;
        while (scan_current_data >= scan_current_block->current) {
            scan_current_block = scan_current_block->next;
            if (!scan_current_block) return nullptr;
            scan_current_data = scan_current_block->data();
        }
        return scan_current_data++;
    }

    /// \brief Empties the pool, keeping its blocks for re-use; a scan in progress ends.
    void Reset() {
        for (block_st* b = first; b; b = b->next)
            b->current = b->data();
        last = first;
        scan_current_block = nullptr;
        scan_current_data = nullptr;
    }

private:
    struct alignas(alignof(T) > alignof(void*) ? alignof(T) : alignof(void*)) block_st {
        T* current;
        T* last;
        block_st* next;
        T* data() { return reinterpret_cast<T*>(this + 1); }
    };

    int block_size;
    block_st* first;
    block_st* last;
    block_st* scan_current_block;
    T* scan_current_data;
    void (*error_function)(char*);
};
