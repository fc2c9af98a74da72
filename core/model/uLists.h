#pragma once
// The program's own growable lists.
//
// TuSmallList<T> (and its everyday name TuList<T>) is a value-semantic array on
// std::vector: the vector's length is the capacity, FCount the elements in use.
// Growth is additive (needed count + GrowFactor), clearing keeps the storage so
// that lists refilled every block never allocate again. Equality is by raw bytes
// for trivially copyable elements (pointers compare by identity, a float -0
// differs from +0); records compare with their operator== when they have one,
// else byte for byte (only allowed for records without padding).
//
// Threads: only AddUniqueThreadSafe and RemoveThreadSafe take the list's lock;
// any other sharing between threads is the owner's to guard. Index arguments are
// the caller's to keep in range (checked by assertions in debug builds only).
//
// TNativeList<T> is the plain growable list with FastClear, AddUnique and RemoveAll.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/base/uAliveMarkers.h"
#include "core/base/uObject.h"
#include "core/model/uLockers.h"

namespace tarvo {

// The list error: bad index or a list used after it was destroyed.
class EListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace lists_detail {
// Scalars compare by raw bits (a float -0 differs from +0, a NaN equals the
// same NaN; pointers compare by identity). Records use their operator== when
// they have one; records without it must have no padding (bytes compared).
template <class T> bool SameElement(const T& a, const T& b) {
    if constexpr (std::is_scalar_v<T>) {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    } else if constexpr (requires { a == b; }) {
        return a == b;
    } else {
        static_assert(std::has_unique_object_representations_v<T>,
                      "list elements with padding or texts need an operator== to be searched");
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }
}
} // namespace lists_detail

template <class T> class TuSmallList : public TObject {
  public:
    // Comparer for Sort: negative, zero or positive like a three-way compare.
    using TComparer = int (*)(const T& a, const T& b);

    TuSmallList() : FItems(10) { CreateLocker(Locker, this, "TuSmallList"); }
    TuSmallList(const TuSmallList& other)
        : TObject(), GrowFactor(other.GrowFactor), FItems(other.FItems), FCount(other.FCount) {
        CreateLocker(Locker, this, "TuSmallList");
    }
    TuSmallList(TuSmallList&& other) noexcept
        : TObject(), GrowFactor(other.GrowFactor), FItems(std::move(other.FItems)), FCount(other.FCount) {
        other.FCount = 0;
        CreateLocker(Locker, this, "TuSmallList");
    }
    TuSmallList& operator=(TuSmallList&& other) noexcept {
        if (this != &other) {
            FItems = std::move(other.FItems);
            FCount = other.FCount;
            GrowFactor = other.GrowFactor;
            other.FCount = 0;
        }
        return *this;
    }
    TuSmallList& operator=(const TuSmallList& other) {
        if (this != &other) {
            FItems = other.FItems;
            FCount = other.FCount;
            GrowFactor = other.GrowFactor;
        }
        return *this;
    }
    ~TuSmallList() override {
        checkCode = 0;
        FCount = 0;
        FreeLocker(Locker);
    }

    // Extra slots added beyond the needed count whenever the storage grows.
    int32_t GrowFactor = 10;
    const int32_t sizeOfT = static_cast<int32_t>(sizeof(T));
    int32_t checkCode = ListCheckCode;

    int32_t Count() const { return FCount; }
    void SetCount(int32_t Value) {
        if (Value < 0) Value = 0;
        if (Value > Capacity()) Grow(Value + GrowFactor);
        FCount = Value;
    }
    int32_t Capacity() const { return static_cast<int32_t>(FItems.size()); }
    int32_t GetCapacity() const { return Capacity(); }
    void SetCapacity(int32_t Value) {
        if (Value < 0) Value = 0;
        if (Value < FCount) FCount = Value;
        FItems.resize(static_cast<size_t>(Value));
    }
    // The storage itself (its size is the capacity).
    const std::vector<T>& List() const { return FItems; }
    // Address of the first slot, nil when the capacity is 0.
    T* PointerFirst() { return FItems.empty() ? nullptr : FItems.data(); }
    const T* PointerFirst() const { return FItems.empty() ? nullptr : FItems.data(); }

    T& operator[](int32_t Index) {
        assert(Index >= 0 && Index < FCount);
        return FItems[static_cast<size_t>(Index)];
    }
    const T& operator[](int32_t Index) const {
        assert(Index >= 0 && Index < FCount);
        return FItems[static_cast<size_t>(Index)];
    }
    T GetItem(int32_t Index) const { return (*this)[Index]; }
    void SetItem(int32_t Index, const T& Value) { (*this)[Index] = Value; }
    T* GetPointer(int32_t Index) { return &(*this)[Index]; }

    T* begin() { return FItems.data(); }
    T* end() { return FItems.data() + FCount; }
    const T* begin() const { return FItems.data(); }
    const T* end() const { return FItems.data() + FCount; }

    void Add(const T& Value) {
        if (FCount + 1 > Capacity()) Grow(FCount + 1 + GrowFactor);
        FItems[static_cast<size_t>(FCount)] = Value;
        ++FCount;
    }
    void Insert(const T& Value, int32_t Index) {
        assert(Index >= 0 && Index <= FCount);
        if (FCount + 1 > Capacity()) Grow(FCount + 1 + GrowFactor);
        ++FCount;
        std::move_backward(FItems.begin() + Index, FItems.begin() + (FCount - 1), FItems.begin() + FCount);
        FItems[static_cast<size_t>(Index)] = Value;
    }
    void Delete(int32_t Index) {
        assert(Index >= 0 && Index < FCount);
        std::move(FItems.begin() + Index + 1, FItems.begin() + FCount, FItems.begin() + Index);
        --FCount;
    }
    // Removes StartIndex .. EndIndex inclusive.
    void DeleteRange(int32_t StartIndex, int32_t EndIndex) {
        assert(StartIndex >= 0 && StartIndex <= EndIndex && EndIndex < FCount);
        std::move(FItems.begin() + EndIndex + 1, FItems.begin() + FCount, FItems.begin() + StartIndex);
        FCount = std::max<int32_t>(0, FCount - (EndIndex - StartIndex + 1));
    }
    int32_t IndexOf(const T& Value) const {
        for (int32_t i = 0; i < FCount; ++i)
            if (lists_detail::SameElement(FItems[static_cast<size_t>(i)], Value)) return i;
        return -1;
    }
    bool Contains(const T& Value) const { return IndexOf(Value) >= 0; }
    int32_t Remove(const T& Value) {
        int32_t i = IndexOf(Value);
        if (i >= 0) Delete(i);
        return i;
    }
    int32_t RemoveThreadSafe(const T& Value) {
        int32_t r = -1;
        CallLocked(Locker, this, [&] { r = Remove(Value); });
        return r;
    }
    void RemoveAll(const T& Value) {
        while (Remove(Value) >= 0) {
        }
    }
    void AddUnique(const T& Value) {
        if (IndexOf(Value) < 0) Add(Value);
    }
    void AddUniqueThreadSafe(const T& Value) {
        CallLocked(Locker, this, [&] { AddUnique(Value); });
    }
    void Exchange(int32_t Index1, int32_t Index2) {
        assert(Index1 >= 0 && Index1 < FCount && Index2 >= 0 && Index2 < FCount);
        std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
    }
    // Moves the element so that it ends at NewIndex of the resulting list.
    void Move(int32_t CurIndex, int32_t NewIndex) {
        if (CurIndex == NewIndex) return;
        assert(CurIndex >= 0 && CurIndex < FCount && NewIndex >= 0 && NewIndex < FCount);
        auto first = FItems.begin();
        if (CurIndex < NewIndex)
            std::rotate(first + CurIndex, first + CurIndex + 1, first + NewIndex + 1);
        else
            std::rotate(first + NewIndex, first + CurIndex, first + CurIndex + 1);
    }
    T First() const { return (*this)[0]; }
    T Last() const { return (*this)[FCount - 1]; }
    T* FirstPointer() { return GetPointer(0); }
    T* LastPointer() { return GetPointer(FCount - 1); }
    // Both only forget the elements: storage and slot contents stay.
    void Clear() { FCount = 0; }
    void FastClear() { FCount = 0; }
    void Assign(const TuSmallList& AList) {
        if (&AList == this) return;
        Clear();
        for (int32_t i = 0; i < AList.Count(); ++i)
            Add(AList[i]);
    }
    // Quicksort on the middle element: equal elements may change order.
    void Sort(TComparer AComparer) {
        if (FCount > 1) QuickSort(0, FCount - 1, AComparer);
    }

    void CheckItemRange(int32_t Index) const {
        if (Index < 0 || Index >= FCount) ErrorIndex(Index);
    }
    static void CheckIsDestroyed(const TuSmallList* AList) {
        if (!AList || AList->checkCode != ListCheckCode) throw EListError("TuSmallList destroyed");
    }
    [[noreturn]] static void ErrorIndex(int32_t /*Data*/) {
        throw EListError("invalid index in TuSmallList");
    }

    // Kept for owners that persist a list; the list itself stores nothing.
    virtual void SaveToFile(const std::string& /*AFileName*/) {}
    virtual void LoadFromFile(const std::string& /*AFileName*/) {}

  protected:
    void Grow(int32_t NewCapacity) { FItems.resize(static_cast<size_t>(NewCapacity)); }

    void QuickSort(int32_t L, int32_t R, TComparer Cmp) {
        while (L < R) {
            int32_t I = L, J = R;
            T P = FItems[static_cast<size_t>(L + (R - L) / 2)];
            while (I <= J) {
                while (Cmp(FItems[static_cast<size_t>(I)], P) < 0)
                    ++I;
                while (Cmp(FItems[static_cast<size_t>(J)], P) > 0)
                    --J;
                if (I <= J) {
                    if (I != J) std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
                    ++I;
                    --J;
                }
            }
            // Recurse into the smaller half so the stack stays shallow.
            if (J - L < R - I) {
                if (L < J) QuickSort(L, J, Cmp);
                L = I;
            } else {
                if (I < R) QuickSort(I, R, Cmp);
                R = J;
            }
        }
    }

    std::vector<T> FItems;
    int32_t FCount = 0;
    TuLocker* Locker = nullptr;
};

// The name used throughout the program.
template <class T> class TuList : public TuSmallList<T> {
  public:
    using TuSmallList<T>::TuSmallList;
};

// The plain growable list. Clear gives the storage back; FastClear keeps it.
template <class T> class TNativeList {
  public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    int32_t Capacity() const { return static_cast<int32_t>(FItems.capacity()); }
    T& operator[](int32_t Index) {
        assert(Index >= 0 && Index < Count());
        return FItems[static_cast<size_t>(Index)];
    }
    const T& operator[](int32_t Index) const {
        assert(Index >= 0 && Index < Count());
        return FItems[static_cast<size_t>(Index)];
    }
    auto begin() { return FItems.begin(); }
    auto end() { return FItems.end(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    int32_t Add(const T& Value) {
        FItems.push_back(Value);
        return Count() - 1;
    }
    void Insert(int32_t Index, const T& Value) { FItems.insert(FItems.begin() + Index, Value); }
    void Delete(int32_t Index) { FItems.erase(FItems.begin() + Index); }
    int32_t IndexOf(const T& Value) const {
        auto it = std::find(FItems.begin(), FItems.end(), Value);
        return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
    }
    bool Contains(const T& Value) const { return IndexOf(Value) >= 0; }
    // Removes the first equal element; its former index, or -1.
    int32_t Remove(const T& Value) {
        int32_t i = IndexOf(Value);
        if (i >= 0) Delete(i);
        return i;
    }
    void Clear() {
        FItems.clear();
        FItems.shrink_to_fit();
    }
    void FastClear() { FItems.clear(); }
    void AddUnique(const T& Value) {
        if (IndexOf(Value) < 0) Add(Value);
    }
    void RemoveAll(const T& Value) {
        while (Remove(Value) >= 0) {
        }
    }

  private:
    std::vector<T> FItems;
};

} // namespace tarvo
