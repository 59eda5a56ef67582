// Filled as the dialogs land.
