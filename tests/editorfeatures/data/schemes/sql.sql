-- The greetings table.
/* A block
   comment */
CREATE TABLE "greetings" (id INTEGER PRIMARY KEY, text VARCHAR(80), ratio REAL);
INSERT INTO greetings VALUES (1, 'Hello ''world''', 0.5);
SELECT count(*) FROM greetings WHERE id >= 42 ORDER BY text;
