/* Greets
   the world. */
@Override
public class Hello {
  // The entry point
  public static void main(String[] args) {
    char c = 'x';
    double d = 2.5;
    int n = 42;
    System.out.println("Hello " + c + d + n);
  }
}
