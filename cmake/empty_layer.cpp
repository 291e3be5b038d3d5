// Keeps an empty layer a library until its first window arrives.
