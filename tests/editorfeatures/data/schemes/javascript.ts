// Greets the world.
/* A block
   comment */
interface Greeting { text: string; }
const name = 'world';
function greet(g: Greeting): string {
  const ratio = 0.5, count = 42;
  return `Hello ${name}` + "!" + ratio + count + g.text;
}
