// RecipientList: the invitation recipients as the Invitation panel shows them, with the steps Add
// and Remove take on the stored list. It holds one entry per nickname, letter case ignored as
// the list's index compares names, each in its stored form (the stored nickname's letter case,
// texts cut to what a 256-byte field holds), so that the list shows what is stored. The panel's
// list box mirrors it line for line.
//
// Thread safety: none; the GUI thread, like the stored list itself.
#pragma once

#include <vector>

#include "app/lists/list_steps.h"
#include "dialogs/invitation_rules.h"

class vqIndexedDatabase;

class RecipientList {
 public:
  enum class AddResult {
    kRefused,      // the address is empty after trimming: nothing changed
    kStored,       // stored (or already stored as it is) and shown
    kNoDatabase,   // shown only: no list is open
    kStoreFailed,  // shown, but the store failed: the entry is gone at the next start
  };

  // The line of an entry: nickname, " - ", address.
  static vqString Line(const RecipientEntry& entry);

  // Replaces the entries with those stored in `database` (null or without a data file: none), in
  // name order; the first record that cannot be read ends the fill, the entries read before it
  // stay. Returns the number of entries.
  int Fill(vqIndexedDatabase* database);

  // Add's steps on the typed fields: both trimmed, an empty nickname becomes kAddNickname; an
  // empty address is refused. Otherwise the entry is stored in `database` when one is open (added,
  // or the stored entry of its nickname rewritten in place), and the entry of that nickname, in
  // any letter case, is replaced by the one now shown: the stored form when the store succeeded,
  // else the typed one cut as a stored field would be. `*shown` (when given) receives it.
  AddResult Add(vqIndexedDatabase* database, const vqString& nicknameField,
                const vqString& addressField, RecipientEntry* shown = nullptr);

  // Removes the stored entry of `entry`'s nickname (any letter case) from `database`; kRemoved
  // takes the entry from the list, any other result fills the list again from `database`, so it
  // shows what the file holds. kNotRemoved without an open database (nothing changes then).
  [[nodiscard]] ListRemoval Remove(vqIndexedDatabase* database, const RecipientEntry& entry);

  const std::vector<RecipientEntry>& Entries() const { return entries_; }

 private:
  // The entry whose nickname equals `nickname` with letter case ignored; -1 when none.
  int IndexOf(const char* nickname) const;

  std::vector<RecipientEntry> entries_;
};
