/*
 * Holds handlers in a hash map whose transparent hash lets Find search by view without building a
 * string.
 */
#include "command_table.h"

void CommandTable::Register(std::string word, CommandHandler handler) {
    handlers_[std::move(word)] = std::move(handler);
}

const CommandHandler* CommandTable::Find(std::string_view word) const {
    auto it = handlers_.find(word);
    return it == handlers_.end() ? nullptr : &it->second;
}
