// Greets the world.
/* A block
   comment */
#[derive(Debug)]
struct Greeting<'a> {
    text: &'a str,
}

fn main() {
    let raw = r#"C:\temp"#;
    let c = 'x';
    let f = 2.5;
    let n: u32 = 42;
    println!("Hello {} {} {} {} {}", raw, c, f, n, Greeting { text: "hi" }.text);
}
