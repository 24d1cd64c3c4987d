// Keeps a layer buildable before its first source file exists.
