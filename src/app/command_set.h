// Registers every script command of the customer's program with the main window's table.
#pragma once

class TForm1;

void RegisterAllCommands(TForm1& form);
