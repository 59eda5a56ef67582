// Filled as the controls land.
