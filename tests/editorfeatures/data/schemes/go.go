// Package main greets.
package main

/* A block
   comment */
import "fmt"

func main() {
	raw := `C:\temp`
	r := 'x'
	f := 2.5
	n := 42
	fmt.Println("Hello", raw, r, f, n)
}
